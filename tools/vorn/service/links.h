// links.h - the links and entries the tool hands the plug-in, checked before
// anything is sent.
#ifndef VORN_TOOL_LINKS_H
#define VORN_TOOL_LINKS_H

#include <string>

#include "base/result.h"
#include "service/plugin.h"

namespace vorn_cli {

// What a LINK of "vorn add" names, by its form.
enum class LinkKind { kMagnet, kUrl, kFile };
LinkKind link_kind(const std::string &link);

// A magnet link as the plug-in adds it: the plug-in's own rule
// (vorn_is_magnet_link) decides, after the scheme "magnet:?" and the
// parameter "xt=urn:btih:", which may come in any case, are put in lower case
// in link, as the plug-in looks for them. VORN_E_INVALID says what is wrong.
Result check_magnet(const Plugin &p, std::string &link);

// An http or https URL with a host, as libcurl parses it (VORN_E_INVALID otherwise).
Result check_url(const std::string &link);

// ENTRY of stream and get as the plug-in takes it: an entry as "ls --json"
// prints it goes through unchanged (the plug-in judges it); a bare link is
// wrapped into an entry. Anything else is VORN_E_INVALID.
Result entry_argument(const std::string &arg, std::string &entry);

}  // namespace vorn_cli

#endif  // VORN_TOOL_LINKS_H
