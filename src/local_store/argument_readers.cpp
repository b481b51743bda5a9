#include "local_store/argument_readers.h"
