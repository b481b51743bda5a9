declare const __CBN_DEFAULT_API_ORIGIN__: string;
