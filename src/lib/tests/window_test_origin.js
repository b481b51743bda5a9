// Second launch, started with a service and an object-store address as host
// settings: the policy allows those, while the origin the previous launch
// stored in the page's own storage stays blocked like any other.
const violations = [];
// Reports arrive in the order of the fetches; the last fetch is blocked, so
// its report means every earlier one has been seen.
const lastReported = new Promise((resolve) => {
  document.addEventListener('securitypolicyviolation', (e) => {
    violations.push(e.blockedURI);
    if (e.blockedURI.includes('127.0.0.2')) resolve();
  });
});
const attempt = (address) => fetch(address).then(() => true, () => false);
await attempt('http://127.0.0.4:9/');
await attempt('http://127.0.0.5:9/');
await attempt('http://127.0.0.3:9/');
await attempt('http://127.0.0.2:9/');
await lastReported;
return {
  stored: localStorage.getItem('cobaltnest-server-url'),
  serviceOrigin: window.__CBN_DESKTOP__.serviceOrigin,
  violations,
};
