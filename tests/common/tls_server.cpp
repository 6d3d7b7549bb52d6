/*
 * Makes a P-256 key and a certificate signed with it in memory, hands both to a cpp-httplib TLS
 * server and runs that server on a thread of its own. The constructor returns once the server is
 * running, so the port and address can be used at once. The destructor stops the server before
 * joining, or the join would wait forever.
 */
#include "tests/common/tls_server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace harvester::testing {
namespace {

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};

// A certificate for 127.0.0.1 and localhost, signed by its own key.
std::unique_ptr<X509, CertDeleter> SelfSigned(EVP_PKEY* key) {
  std::unique_ptr<X509, CertDeleter> cert(X509_new());
  if (!cert) return cert;
  // X.509 counts versions from zero: 2 means version 3, which extensions need.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Valid from an hour ago, so a slightly differing clock does not reject it, until a day ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
  if (X509_EXTENSION* names = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name,
                                                  "IP:127.0.0.1,DNS:localhost")) {
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_add_ext(cert.get(), names, -1);
    X509_EXTENSION_free(names);
  }
  if (X509_sign(cert.get(), key, EVP_sha256()) == 0) cert.reset();
  return cert;
}

}  // namespace

TlsServer::TlsServer(std::string body) {
  const std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("key");
  const auto cert = SelfSigned(key.get());
  if (!cert) throw std::runtime_error("certificate");
  server_ = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
  if (!server_->is_valid()) throw std::runtime_error("tls server");
  server_->Get(".*", [this, body](const httplib::Request&, httplib::Response& response) {
    ++requests_;
    response.set_content(body, "text/plain");
  });
  // Binding comes before the thread starts, so port_ is set before anything else reads it.
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running())
    std::this_thread::yield();
}

TlsServer::~TlsServer() {
  server_->stop();
  thread_.join();
}

std::string TlsServer::Url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace harvester::testing
