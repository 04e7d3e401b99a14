#pragma once

#include <map>
#include <string>

/** Display name of each serial port present -> the name under which it is opened.
    Ordered by display name (case-sensitive, code unit by code unit). */
using PortMap = std::map<std::wstring, std::wstring>;
