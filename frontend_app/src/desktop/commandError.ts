/** The one error a native command answers with; `message` is its text as sent. */
export class CommandError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'CommandError';
  }
}
