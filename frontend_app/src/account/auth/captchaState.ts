export type CaptchaState = 'idle' | 'loading' | 'ready' | 'verified' | 'error';
