// TLS sessions over OpenSSL's socket BIO: the descriptor is already
// non-blocking, so every OpenSSL call returns at once and "want read" or
// "want write" means "call again on a later pass".
#include "net/Tls_Client.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <mutex>

struct TlsClient {
    SSL* ssl = nullptr;
    bool up = false;
};

namespace {

std::string LastError()
{
    unsigned long code = ERR_get_error();
    if (code == 0) return "connection closed";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return text;
}

// One context, made again only when the certificate-file setting changes:
// loading the trusted store is the costly part. Sessions hold their own
// reference, so replacing it never pulls one from under a connection.
SSL_CTX* Context(const std::string& caFile, std::string* error)
{
    static std::mutex lock;
    static SSL_CTX* current = nullptr;
    static std::string currentFile;
    std::lock_guard<std::mutex> hold(lock);
    if (current && currentFile == caFile) return current;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
        *error = LastError();
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(ctx);
    if (!caFile.empty() && SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr) != 1) {
        *error = "cannot load the certificate file " + caFile + ": " + LastError();
        SSL_CTX_free(ctx);
        return nullptr;
    }
    // A write that the kernel takes in part is finished by the next call,
    // from a buffer that may have moved and grown since.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_free(current);
    current = ctx;
    currentFile = caFile;
    return ctx;
}

bool IsAddress(const std::string& host)
{
    unsigned char bytes[16];
    return inet_pton(AF_INET, host.c_str(), bytes) == 1 || inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// After a fatal error or the peer's closing alert no alert of ours may
// follow.
void Broken(TlsClient* tls, int why)
{
    if (why != SSL_ERROR_ZERO_RETURN) tls->up = false;
}

}  // namespace

TlsClient* TlsClient_Create(int fd, const std::string& host, const std::string& caFile, std::string* error)
{
    ERR_clear_error();
    SSL_CTX* ctx = Context(caFile, error);
    if (!ctx) return nullptr;
    SSL* ssl = SSL_new(ctx);
    if (!ssl || SSL_set_fd(ssl, fd) != 1) {
        *error = LastError();
        SSL_free(ssl);
        return nullptr;
    }
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    bool named;
    if (IsAddress(host)) {
        // An address is checked against the certificate's addresses and is
        // never sent as a server name.
        named = X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
    } else {
        named = X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) == 1 &&
                SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
    }
    if (!named) {
        *error = "cannot use the host name " + host;
        SSL_free(ssl);
        return nullptr;
    }
    SSL_set_connect_state(ssl);
    TlsClient* tls = new TlsClient;
    tls->ssl = ssl;
    return tls;
}

int TlsClient_Handshake(TlsClient* tls, std::string* error)
{
    if (tls->up) return 1;
    ERR_clear_error();
    int r = SSL_do_handshake(tls->ssl);
    if (r == 1) {
        tls->up = true;
        return 1;
    }
    int why = SSL_get_error(tls->ssl, r);
    if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) return 0;
    long verify = SSL_get_verify_result(tls->ssl);
    if (verify != X509_V_OK)
        *error = std::string("certificate not trusted: ") + X509_verify_cert_error_string(verify);
    else
        *error = LastError();
    return -1;
}

long TlsClient_Send(TlsClient* tls, const void* bytes, size_t length)
{
    if (length == 0) return 0;
    ERR_clear_error();
    size_t written = 0;
    int r = SSL_write_ex(tls->ssl, bytes, length, &written);
    if (r == 1) return long(written);
    int why = SSL_get_error(tls->ssl, r);
    if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) return 0;
    Broken(tls, why);
    return -1;
}

long TlsClient_Recv(TlsClient* tls, void* bytes, size_t length)
{
    ERR_clear_error();
    size_t got = 0;
    int r = SSL_read_ex(tls->ssl, bytes, length, &got);
    if (r == 1) return long(got);
    int why = SSL_get_error(tls->ssl, r);
    if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) return 0;
    Broken(tls, why);
    return -1;
}

void TlsClient_Destroy(TlsClient* tls)
{
    if (!tls) return;
    if (tls->up) {
        ERR_clear_error();
        SSL_shutdown(tls->ssl);
    }
    ERR_clear_error();
    SSL_free(tls->ssl);
    delete tls;
}
