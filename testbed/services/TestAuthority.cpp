/*
 * Makes two P-256 keys and two certificates with OpenSSL, a self-signed authority and a server
 * certificate that it signs, and writes three PEM files. One builder makes both certificates, told
 * apart by whether an issuer is passed and whether the result is to be an authority. The authority
 * must come first, as its name and key go into making the server's certificate. Its own key is not
 * written out, so nothing more can be signed with it once the keys are freed.
 */
#include "testbed/services/TestAuthority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace testbed::services {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// `value` is in the syntax of OpenSSL's configuration files. X509_add_ext adds a copy, so the
// extension is freed here whether or not that worked.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  const bool added = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return added;
}

Cert makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial, bool ca) {
  Cert cert(X509_new());
  if (!cert) return nullptr;
  // Versions count from zero: 2 means X.509 v3, which extensions need.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago, so a clock that runs a little behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509_set_pubkey(cert.get(), key);
  X509* signer = issuer ? issuer : cert.get();
  bool ok = ca ? addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
                     addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign")
               : addExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE") &&
                     addExtension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1") &&
                     addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  // The hash is taken from the public key, so this must follow X509_set_pubkey.
  ok = ok && addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  // The signature covers the fields and extensions, so it comes after all of them.
  if (!ok || X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0) return nullptr;
  return cert;
}

template <typename Write>
bool writePem(const std::string& path, Write&& write) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  const bool ok = write(f);
  // The close stands first so that it happens even after a failed write; it also flushes, which is
  // where a full disk may first show.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

std::optional<TestAuthority> TestAuthority::make(const std::filesystem::path& folder, const std::string& name) {
  Key caKey(EVP_EC_gen("P-256"));
  Key serverKey(EVP_EC_gen("P-256"));
  if (!caKey || !serverKey) return std::nullopt;
  const std::string caName = name + " test authority";
  Cert ca = makeCert(caKey.get(), caName.c_str(), nullptr, nullptr, 1, true);
  if (!ca) return std::nullopt;
  Cert server = makeCert(serverKey.get(), "localhost", ca.get(), caKey.get(), 2, false);
  if (!server) return std::nullopt;
  TestAuthority made;
  made.caFile = (folder / (name + "-ca.pem")).string();
  made.certFile = (folder / (name + "-server.pem")).string();
  made.keyFile = (folder / (name + "-server.key")).string();
  const bool written =
      writePem(made.caFile, [&](FILE* f) { return PEM_write_X509(f, ca.get()) == 1; }) &&
      writePem(made.certFile, [&](FILE* f) { return PEM_write_X509(f, server.get()) == 1; }) &&
      writePem(made.keyFile, [&](FILE* f) {
        // No cipher is given, so the key file is unencrypted and needs no passphrase.
        return PEM_write_PrivateKey(f, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
      });
  if (!written) return std::nullopt;
  return made;
}

}  // namespace testbed::services
