# Serves one TLS handshake on 127.0.0.1 with the certificate file given as the first
# argument, printing the port first; ends after that connection or after 20 s.
import socket
import ssl
import sys

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1])
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
listener.settimeout(20)
print(listener.getsockname()[1], flush=True)
try:
    connection, _ = listener.accept()
    connection.settimeout(20)
    try:
        context.wrap_socket(connection, server_side=True).recv(1)
    except (ssl.SSLError, OSError):
        pass
except OSError:
    pass
