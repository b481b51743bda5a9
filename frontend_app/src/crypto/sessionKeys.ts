/** The signed-in user's key set: raw bytes, held in memory only. */
export interface SessionKeys {
  masterKey: Uint8Array;
  classicalPrivKey: Uint8Array;
  classicalPubKey: Uint8Array;
  pqPrivKey: Uint8Array;
  pqPubKey: Uint8Array;
}
