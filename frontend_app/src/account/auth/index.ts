// Sign-in, registration and session unlock.
export { PasswordInput, type PasswordInputProps } from './PasswordInput';
export { UnlockModal, type UnlockModalProps } from './UnlockModal';
export { TrustedDevicesList } from './TrustedDevicesList';
export { captchaApplies, captchaSiteKey, loadCaptchaScript, type TurnstileApi } from './captchaLoader';
export { tokenSubject } from './tokenSubject';
export { describeDevice } from './describeDevice';
export { loadDeviceKey, forgetDeviceKey, type DeviceKeyRecord } from './deviceKeyStore';
export { rememberThisDevice, openWrappedMasterKey, type RememberedDevice } from './deviceKeys';
export { openKeyBundle } from './openKeyBundle';
export { servedArgon2Params, PeerCheckError, ARGON2_BOUNDS } from './argon2Bounds';
export { resolveTarget, DEFAULT_TARGET } from './targetRule';
export { usernameError } from './usernameRule';
export { USERNAME_MESSAGES, UNLOCK_MESSAGES } from './messages';
export { APP_VERSION } from './appVersion';
export { PasswordRotationForm } from './rotation/PasswordRotationForm';
