/** The version shown on the sign-in page's badge. */
export const APP_VERSION = '0.6.15';
