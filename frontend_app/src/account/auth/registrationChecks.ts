import { CAPTCHA_MESSAGES, REGISTER_MESSAGES } from './messages';
import { usernameError } from './usernameRule';
import type { CaptchaState } from './captchaState';

export const MIN_PASSWORD_LENGTH = 12;

export interface RegistrationForm {
  username: string;
  password: string;
  confirm: string;
  termsAccepted: boolean;
  captcha: { active: boolean; state: CaptchaState; answer: string };
}

/** The first failing registration check, in the order the form reports them, or null. */
export function registrationError(form: RegistrationForm): string | null {
  const nameError = usernameError(form.username.trim());
  if (nameError) return nameError;
  if (form.password.trim() === '' || form.confirm.trim() === '') return REGISTER_MESSAGES.passwordsRequired;
  if (form.password !== form.confirm) return REGISTER_MESSAGES.mismatch;
  if (form.password.length < MIN_PASSWORD_LENGTH) return REGISTER_MESSAGES.tooShort;
  if (!form.termsAccepted) return REGISTER_MESSAGES.termsRequired;
  const { captcha } = form;
  if (captcha.active && captcha.answer === '') {
    if (captcha.state === 'loading') return CAPTCHA_MESSAGES.stillLoading;
    if (captcha.state === 'error') return CAPTCHA_MESSAGES.blocked;
    return CAPTCHA_MESSAGES.incomplete;
  }
  return null;
}
