// cobaltnest-service: the Cobaltnest HTTP service.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "app/service_app.h"

int main(int argc, char** argv) {
  using namespace cbn::svc;
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = parse_settings(args, [](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  });
  if (parsed.help) {
    std::cout << usage_text();
    return 0;
  }
  // Exit status 2 marks bad settings; a failed bind or an exception ends with 1.
  if (!parsed.error.empty()) {
    std::cerr << "cobaltnest-service: " << parsed.error << "\n";
    return 2;
  }

  // Everything the service writes is for its own user only.
  ::umask(077);

  // Signals are taken by one thread; every other thread has them blocked.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // Done before ServiceApp exists, because new threads inherit the mask. A thread without it could
  // take SIGTERM by its default action and end the process before app.stop runs.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  try {
    ServiceApp app(parsed.settings);
    const int port = app.bind();
    if (port < 0) {
      std::cerr << "cobaltnest-service: cannot listen on " << parsed.settings.host << ":" << parsed.settings.port
                << "\n";
      return 1;
    }
    std::atomic<bool> stopping{false};
    std::thread waiter([&] {
      int sig = 0;
      sigwait(&signals, &sig);
      // Set before stop, so that main sees it once run returns because of the stop, and sends no
      // second signal.
      stopping = true;
      app.stop();
    });
    const std::string& host = parsed.settings.host;
    // A host with a colon is taken as IPv6 and put in brackets, or its colons would run into the
    // port.
    const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    std::fprintf(stderr, "listening on http://%s:%d\n", shown.c_str(), port);
    std::fflush(stderr);
    app.run();
    // run may return without a signal; the waiter then still sits in sigwait, and join would hang
    // unless this wakes it.
    if (!stopping) pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
  } catch (const std::exception& e) {
    std::cerr << "cobaltnest-service: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
