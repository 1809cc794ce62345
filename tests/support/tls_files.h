// Certificates, keys and password hashes for the metrics endpoint's tests, made in a temporary
// folder of their own with the openssl command and libcrypt, removed with the object.
#pragma once

#include <string>

class TlsFiles {
 public:
  // Makes, in a new temporary folder: a CA (ca.pem, ca-key.pem); a server certificate signed by
  // it for `host` (an IPv4 address or a DNS name; server.pem, server-key.pem); a client
  // certificate signed by it (client.pem, client-key.pem); a second, unrelated CA with a client
  // certificate of its own (other-ca.pem, other-client.pem, other-client-key.pem); and a key that
  // matches no certificate (stray-key.pem).
  explicit TlsFiles(const std::string& host = "127.0.0.1");
  ~TlsFiles();
  TlsFiles(const TlsFiles&) = delete;
  TlsFiles& operator=(const TlsFiles&) = delete;

  // The path of one of the files above, or of any other name in the folder.
  std::string Path(const std::string& name) const;
  // Writes `text` to the file `name` of the folder and returns its path.
  std::string Write(const std::string& name, const std::string& text) const;

 private:
  std::string dir_;
};

// The bcrypt hash ($2b$) of `password` at `cost` (4 keeps tests fast), with a random salt.
std::string BcryptHash(const std::string& password, int cost = 4);
