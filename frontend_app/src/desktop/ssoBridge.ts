import { invokeCommand } from './invokeCommand';
import type { SsoOutcome, SsoPrepared } from './records';

/** `startUrl`: the absolute federated sign-in start address, without query or fragment. */
export const ssoPrepare = (startUrl: string) => invokeCommand<SsoPrepared>('sso_prepare', { startUrl });

/** Resolves once the browser reaches the loopback callback, the flow is cancelled, or it times out. */
export const ssoWait = (port: number) => invokeCommand<SsoOutcome>('sso_wait', { port });

export const ssoCancel = (port: number) => invokeCommand<null>('sso_cancel', { port });
