declare const __CBN_DEFAULT_API_ORIGIN__: string;
declare const __CBN_APP_VERSION__: string;
declare const __CBN_SUPPORT_EMAIL__: string;
