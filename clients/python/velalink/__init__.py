"""VelaLink client: a session with the simulator's server over TCP (standard library only).

    from velalink import Client
    with Client(port=50123) as client:
        print(client.server_name, client.application_version)
"""

from .client import (Client, ConnectFailed, ConnectionClosed, ConnectRefused, OpenRefused, RequestRefused, ServerQuit,
                     Timeout, VelaLinkError, build_open, build_request, init_position)
from .constants import *  # noqa: F401,F403
from .replies import REPLIES, Reply
from .requests_table import REQUESTS

__all__ = ["Client", "ConnectFailed", "ConnectionClosed", "ConnectRefused", "OpenRefused", "RequestRefused",
           "ServerQuit", "Timeout", "VelaLinkError", "build_open", "build_request", "init_position", "REPLIES",
           "REQUESTS", "Reply"]
