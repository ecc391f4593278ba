#include "platform/net_stream.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/net_socket.h"

struct NetStream {
    int fd = NETOS_NONE;
    int wake[2] = {-1, -1};
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    int error = 0;  // of the last failed read or wait
};

namespace {

std::mutex g_trustLock;
std::string g_extraTrust;

// TLS writes to the socket with write(), which raises SIGPIPE once the peer has gone (the closing
// alert after a reset, an alert after a bad record): the signal's default ends the process. While
// a TLS call runs, the thread holds SIGPIPE blocked; one the call raised is taken off the thread's
// pending signals before the mask comes back, and the call's errno is kept.
class PipeSignalHold {
public:
    PipeSignalHold() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        m_wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    }
    ~PipeSignalHold() {
        const int saved = errno;
        sigset_t pending;
        if (!m_wasPending && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec none{0, 0};
            while (sigtimedwait(&m_pipe, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
        errno = saved;
    }
    PipeSignalHold(const PipeSignalHold&) = delete;
    PipeSignalHold& operator=(const PipeSignalHold&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_old;
    bool m_wasPending = false;
};

std::string TlsErrorText(const char* what) {
    std::string text = what;
    const unsigned long code = ERR_get_error();
    if (code) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += ": ";
        text += buffer;
    }
    ERR_clear_error();
    return text;
}

bool AddExtraTrust(SSL_CTX* context) {
    std::string pem;
    {
        std::lock_guard<std::mutex> hold(g_trustLock);
        pem = g_extraTrust;
    }
    if (pem.empty()) return true;
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return false;
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!certificate) return false;
    const bool added = X509_STORE_add_cert(SSL_CTX_get_cert_store(context), certificate) == 1;
    X509_free(certificate);
    return added;
}

bool StartTls(NetStream* stream, const char* host, std::string* error) {
    stream->context = SSL_CTX_new(TLS_client_method());
    if (!stream->context) {
        *error = TlsErrorText("TLS context");
        return false;
    }
    SSL_CTX_set_min_proto_version(stream->context, TLS1_2_VERSION);
    SSL_CTX_set_verify(stream->context, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_default_verify_paths(stream->context) != 1) ERR_clear_error();
    if (!AddExtraTrust(stream->context)) {
        *error = TlsErrorText("extra trust");
        return false;
    }
    stream->ssl = SSL_new(stream->context);
    if (!stream->ssl || SSL_set_fd(stream->ssl, stream->fd) != 1) {
        *error = TlsErrorText("TLS session");
        return false;
    }
    SSL_set_tlsext_host_name(stream->ssl, host);
    if (SSL_set1_host(stream->ssl, host) != 1) {
        *error = TlsErrorText("TLS host name");
        return false;
    }
    PipeSignalHold hold;
    if (SSL_connect(stream->ssl) != 1) {
        const long verify = SSL_get_verify_result(stream->ssl);
        *error = verify != X509_V_OK ? std::string("certificate not trusted: ") + X509_verify_cert_error_string(verify)
                                     : TlsErrorText("TLS handshake");
        ERR_clear_error();
        return false;
    }
    return true;
}

}  // namespace

NetStream* NetStream_Open(const char* host, int port, bool secure, int timeoutMs, std::string* error,
                          const std::atomic<bool>* cancel) {
    uint32_t address = 0;
    int resolveError = 0;
    if (!NetOs_Resolve(host, &address, &resolveError)) {
        *error = "cannot resolve the host";
        return nullptr;
    }
    auto* stream = new NetStream;
    stream->fd = NetOs_CreateTcp();
    if (stream->fd == NETOS_NONE || pipe2(stream->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = "cannot create a socket";
        NetStream_Close(stream);
        return nullptr;
    }
    NetOs_SetNonBlocking(stream->fd, true);
    int result = NetOs_Connect(stream->fd, address, port);
    // The wait goes in slices, so that a cancelled connect ends soon.
    for (int waited = 0; result == 1; waited += 100) {
        if (waited >= timeoutMs || (cancel && cancel->load())) {
            result = -1;
        } else {
            const int ready = NetOs_WaitConnect(stream->fd, std::min(100, timeoutMs - waited));
            if (ready != 0) result = ready == 1 && NetOs_PendingError(stream->fd) == 0 ? 0 : -1;
        }
    }
    if (result != 0) {
        *error = "connection refused or timed out";
        NetStream_Close(stream);
        return nullptr;
    }
    NetOs_SetNonBlocking(stream->fd, false);
    NetOs_SetNoDelay(stream->fd, true);
    // The handshakes may not hang the connection's thread forever.
    NetOs_SetReceiveTimeout(stream->fd, timeoutMs);
    NetOs_SetSendTimeout(stream->fd, timeoutMs);
    if (secure && !StartTls(stream, host, error)) {
        NetStream_Close(stream);
        return nullptr;
    }
    return stream;
}

int NetStream_Write(NetStream* stream, const void* data, int length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    int done = 0;
    while (done < length) {
        int n;
        if (stream->ssl) {
            PipeSignalHold hold;
            n = SSL_write(stream->ssl, bytes + done, length - done);
            if (n <= 0) {
                ERR_clear_error();
                return -1;
            }
        } else {
            n = NetOs_Send(stream->fd, bytes + done, length - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return -1;
        }
        done += n;
    }
    return length;
}

int NetStream_Read(NetStream* stream, void* buffer, int length) {
    for (;;) {
        if (stream->ssl) {
            PipeSignalHold hold;
            const int n = SSL_read(stream->ssl, buffer, length);
            if (n > 0) return n;
            const int code = SSL_get_error(stream->ssl, n);
            // A peer that ends the stream without TLS's closing alert has closed all the same.
            const bool ended =
                code == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
            ERR_clear_error();
            if (code == SSL_ERROR_ZERO_RETURN || ended) return 0;
            if (code == SSL_ERROR_WANT_READ && errno == EINTR) continue;
            if (code == SSL_ERROR_SYSCALL && n == 0) return 0;
            stream->error = code == SSL_ERROR_SYSCALL && errno != 0 ? errno : EPROTO;
            return -1;
        }
        const int n = NetOs_Receive(stream->fd, buffer, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) stream->error = errno;
        return n;
    }
}

int NetStream_Error(const NetStream* stream) { return stream ? stream->error : 0; }

int NetStream_Wait(NetStream* stream, int timeoutMs) {
    if (stream->ssl && SSL_pending(stream->ssl) > 0) return 1;
    pollfd fds[2] = {{stream->fd, POLLIN, 0}, {stream->wake[0], POLLIN, 0}};
    const int n = poll(fds, 2, timeoutMs);
    if (n < 0 && errno == EINTR) return 0;
    if (n < 0) {
        stream->error = errno;
        return -1;
    }
    if (fds[1].revents) {
        char drain[64];
        while (read(stream->wake[0], drain, sizeof drain) > 0) {
        }
    }
    return fds[0].revents ? 1 : 0;
}

void NetStream_Wake(NetStream* stream) {
    const char one = 1;
    if (stream && stream->wake[1] >= 0) (void)!write(stream->wake[1], &one, 1);
}

void NetStream_Close(NetStream* stream) {
    if (!stream) return;
    if (stream->ssl) {
        PipeSignalHold hold;
        SSL_shutdown(stream->ssl);
        SSL_free(stream->ssl);
        ERR_clear_error();
    }
    if (stream->context) SSL_CTX_free(stream->context);
    NetOs_Close(stream->fd);
    for (int fd : stream->wake)
        if (fd >= 0) close(fd);
    delete stream;
}

void NetStream_SetExtraTrust(const std::string& pem) {
    std::lock_guard<std::mutex> hold(g_trustLock);
    g_extraTrust = pem;
}

void NetOs_RandomBytes(void* out, size_t length) {
    if (RAND_bytes(static_cast<unsigned char*>(out), static_cast<int>(length)) == 1) return;
    ERR_clear_error();
    static std::mutex lock;
    static std::random_device device;
    std::lock_guard<std::mutex> hold(lock);
    auto* bytes = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(device());
}
