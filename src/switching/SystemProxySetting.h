#pragma once

#include <string_view>

#include "model/ProxyRecord.h"
#include "platform/proxy/SystemProxy.h"

// Points the desktop's proxy setting at the active proxy, or turns it off
// when there is none.  With changeSystemProxy false (ChangeIEProxy 0)
// nothing is touched.  Returns false when the desktop refused the value or
// there is no desktop setting.
bool ApplySystemProxy(const CProxyRecord* active, bool changeSystemProxy, ISystemProxy& desktop);

// The two forms.  address is the address text "ip:port".
bool SetSystemProxy(ISystemProxy& desktop, std::string_view address);
bool SetSystemDirect(ISystemProxy& desktop);
