export default function LoginPage() {
  return (
    <main className="cbn-placeholder-page">
      <h1>Sign in</h1>
    </main>
  );
}
