#include "report/host_judgement.h"

#include <algorithm>

#include "report/census_text.h"

namespace {

enum class LISTING { NOT_LISTED, FOR_THIS_ADDRESS, FOR_OTHER_ADDRESSES };

LISTING Listing(const std::string& key, std::uint32_t address, const KNOWN_NAMES& known) {
  const auto listed = known.listed.find(key);
  if (listed == known.listed.end()) return LISTING::NOT_LISTED;
  return std::any_of(listed->second.begin(), listed->second.end(),
                     [&](const auto& listed_address) {
                       return !listed_address || *listed_address == address;
                     })
             ? LISTING::FOR_THIS_ADDRESS
             : LISTING::FOR_OTHER_ADDRESSES;
}

}  // namespace

KNOWN_NAMES IndexKnownNames(const std::vector<KNOWN_HOST>& listed,
                            const std::vector<LEARNT_HOST>& learnt) {
  KNOWN_NAMES known;
  for (const KNOWN_HOST& host : listed) known.listed[host.name].push_back(host.address);
  for (const LEARNT_HOST& host : learnt) known.learnt.insert(HostNameKey(host.name));
  return known;
}

HOST_JUDGEMENT JudgeHost(const NETBIOS_CENSUS_HOST& host, const KNOWN_NAMES& known) {
  HOST_JUDGEMENT judgement;
  for (const NETBIOS_CENSUS_NAME& name : host.names)
    if (CensusNameKind(name) != NETBIOS_NAME_KIND::GROUP &&
        Listing(HostNameKey(name.name), host.address, known) == LISTING::FOR_OTHER_ADDRESSES)
      judgement.wrong_address.push_back(name.name);
  const NETBIOS_CENSUS_NAME* own = CensusOwnName(host);
  if (!own) return judgement;
  const std::string key = HostNameKey(own->name);
  const LISTING listing = Listing(key, host.address, known);
  judgement.verdict = listing == LISTING::FOR_THIS_ADDRESS ||
                              (listing == LISTING::NOT_LISTED && known.learnt.count(key))
                          ? HOST_VERDICT::KNOWN
                          : HOST_VERDICT::UNKNOWN;
  return judgement;
}
