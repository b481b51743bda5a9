/** The error of every failed service call. */
export class ApiError extends Error {
  readonly status: number;
  readonly code: string | undefined;

  constructor(status: number, message: string, code?: string) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.code = code;
  }
}

export const SESSION_EXPIRED_MESSAGE = 'Session expired — please log in again';

async function readJsonObject(res: Response): Promise<Record<string, unknown>> {
  try {
    const parsed: unknown = JSON.parse(await res.text());
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

/**
 * Turns a failed answer into an ApiError: the body's `error` when it has one,
 * else the status text, else the operation's own fallback (HTTP/2 answers
 * carry no status text at all).
 */
export async function apiErrorFromResponse(res: Response, fallback: string): Promise<ApiError> {
  const { error, code } = await readErrorBody(res);
  return new ApiError(res.status, error || res.statusText || fallback, code);
}

/** The `error` and `code` of an error body; an unreadable body has neither. */
export async function readErrorBody(res: Response): Promise<{ error: string; code: string | undefined }> {
  const body = await readJsonObject(res);
  return {
    error: typeof body.error === 'string' && body.error.trim() !== '' ? body.error : '',
    code: typeof body.code === 'string' ? body.code : undefined,
  };
}

/** "<status> <status text>" as the answer gives it, for the transfer failures. */
export function statusLine(res: Response): string {
  return `${res.status} ${res.statusText}`.trimEnd();
}
