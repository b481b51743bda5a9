import { USERNAME_MESSAGES } from '../messages';
import { MIN_PASSWORD_LENGTH } from '../registrationChecks';
import { MAX_USERNAME_BYTES, USERNAME_PATTERN } from '../usernameRule';
import { ENROL_MESSAGES } from './ssoMessages';

export interface EnrolForm {
  username: string;
  passphrase: string;
  confirm: string;
}

/** The first failing check of the enrolment form, in the order the page reports them. */
export function enrolmentError(form: EnrolForm): string | null {
  const name = form.username.trim();
  if (name.length < 3) return ENROL_MESSAGES.usernameShort;
  if (!USERNAME_PATTERN.test(name)) return ENROL_MESSAGES.usernameChars;
  if (new TextEncoder().encode(name).length > MAX_USERNAME_BYTES) return USERNAME_MESSAGES.tooLong;
  if (form.passphrase.length < MIN_PASSWORD_LENGTH) return ENROL_MESSAGES.passphraseShort;
  if (form.passphrase !== form.confirm) return ENROL_MESSAGES.mismatch;
  return null;
}
