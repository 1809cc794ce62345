// The web configuration file that Prometheus exporters share (YAML): TLS for the endpoint, with
// client certificates optionally asked for and checked against a CA, and users who must give a
// password whose bcrypt hash the file holds. Read once, whole: anything in it that cannot be used
// is a fault that names the file, and nothing half-configured is returned.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace web {

// The exporters' client_auth_type values, in their order of strictness.
enum class ClientAuth {
  kNone,              // NoClientCert
  kRequest,           // RequestClientCert: asked for, neither required nor checked
  kRequireAny,        // RequireAnyClientCert: required, not checked
  kVerifyIfGiven,     // VerifyClientCertIfGiven: checked against the CA when one is sent
  kRequireAndVerify,  // RequireAndVerifyClientCert
};

struct TlsConfig {
  std::string cert_pem;       // the server's certificate (chain), PEM, as read from cert_file
  std::string key_pem;        // its private key, PEM, from key_file; known to match the certificate
  std::string client_ca_pem;  // from client_ca_file; empty when none is given
  ClientAuth client_auth = ClientAuth::kNone;
  std::string priorities;  // GnuTLS priority string with the versions min_version/max_version allow
};

struct WebConfig {
  std::optional<TlsConfig> tls;              // none: plain HTTP
  std::map<std::string, std::string> users;  // user -> bcrypt hash; empty: no authentication
};

// Reads and checks `file`. On a fault returns false with one line in *error, "FILE: what is wrong"
// (no such file, malformed YAML, an unknown key, a certificate or key that cannot be read or does
// not match, a client_auth_type that needs a CA without one, a hash that is not bcrypt, ...).
bool LoadWebConfig(const std::string& file, WebConfig* config, std::string* error);

// True when `password` is the one hashed in the bcrypt `hash` ($2a$, $2b$ or $2y$), compared in
// constant time. False for any hash that is not bcrypt.
bool BcryptMatches(const std::string& hash, const std::string& password);

}  // namespace web
