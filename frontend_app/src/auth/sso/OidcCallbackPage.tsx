export default function OidcCallbackPage() {
  return (
    <main className="cbn-placeholder-page">
      <h1>Signing in</h1>
    </main>
  );
}
