// The interfaces that discovery's datagrams go out on, asked of the IP helper at each sending
// to all (every 2 seconds while the dialog is open), so a cable plugged in meanwhile counts.
// Winsock alone names no interface's broadcast address.
#include "net/discovery_interfaces.h"
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

static void AddAdapter(const IP_ADAPTER_ADDRESSES& adapter, DiscoveryInterface& entry) {
  entry = DiscoveryInterface{0, 0};
  for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter.FirstUnicastAddress; unicast; unicast = unicast->Next) {
    const sockaddr* address = unicast->Address.lpSockaddr;
    if (address == nullptr) continue;
    // Wine leaves Ipv6IfIndex 0; a link-local address names its interface in its zone.
    if (address->sa_family == AF_INET6 && entry.indexV6 == 0) {
      const uint32_t zone = reinterpret_cast<const sockaddr_in6*>(address)->sin6_scope_id;
      entry.indexV6 = adapter.Ipv6IfIndex != 0 ? adapter.Ipv6IfIndex : zone != 0 ? zone : adapter.IfIndex;
    }
    const unsigned prefix = unicast->OnLinkPrefixLength;
    if (address->sa_family != AF_INET || entry.broadcastV4 != 0 || prefix == 0 || prefix >= 31) continue;
    const uint32_t host = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
    entry.broadcastV4 = htonl(host | (0xFFFFFFFFu >> prefix));
  }
}

int DiscoveryInterfacesList(DiscoveryInterface list[DiscoveryInterfaceLimit]) {
  // A few adapters fit; a PC with many gets a block of the size the helper asks for.
  alignas(8) static char fixed[16384];
  char* block = fixed;
  ULONG size = sizeof fixed;
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG result = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(block), &size);
  if (result == ERROR_BUFFER_OVERFLOW && size <= (1u << 20)) {
    block = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size));
    result = block ? GetAdaptersAddresses(AF_UNSPEC, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(block), &size)
                   : ERROR_NOT_ENOUGH_MEMORY;
  }
  int count = 0;
  if (result == NO_ERROR) {
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(block); adapter && count < DiscoveryInterfaceLimit;
         adapter = adapter->Next) {
      if (adapter->OperStatus != IfOperStatusUp || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
      AddAdapter(*adapter, list[count]);
      if (list[count].broadcastV4 != 0 || list[count].indexV6 != 0) ++count;
    }
  }
  if (block != fixed && block != nullptr) HeapFree(GetProcessHeap(), 0, block);
  return count;
}
