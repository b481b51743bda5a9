// Second launch: the previous one stored another service origin, which the
// page's policy must now allow, while other origins stay blocked.
const violations = [];
document.addEventListener('securitypolicyviolation', (e) => violations.push(e.blockedURI));
await fetch('http://127.0.0.3:9/').catch(() => null);
await fetch('http://127.0.0.2:9/').catch(() => null);
await new Promise((resolve) => setTimeout(resolve, 50));
return { stored: localStorage.getItem('cobaltnest-server-url'), violations };
