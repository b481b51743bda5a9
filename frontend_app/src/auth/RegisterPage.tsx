export default function RegisterPage() {
  return (
    <main className="cbn-placeholder-page">
      <h1>Register</h1>
    </main>
  );
}
