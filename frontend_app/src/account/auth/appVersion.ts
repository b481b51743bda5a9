/** The version shown on the sign-in page's badge. */
// Read from the repository's VERSION file at build time.
export const APP_VERSION: string = __CBN_APP_VERSION__;
