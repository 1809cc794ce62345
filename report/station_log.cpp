#include "report/station_log.h"

#include "platform/log/log_line.h"

namespace {

const char* ChangeText(STATION_CHANGE change) {
  switch (change) {
    case STATION_CHANGE::FIRST_HEARD:
      return "first heard";
    case STATION_CHANGE::DOWN:
      return "down";
    case STATION_CHANGE::BACK:
      return "back";
    case STATION_CHANGE::NEW_ADDRESS:
      break;
  }
  return "heard from a new address";
}

}  // namespace

void CStationLog::OnStationChange(const STATION_STATE& station, STATION_CHANGE change) {
  // A station gone is what an operator watches for; its coming, return and move are notices.
  const auto priority =
      change == STATION_CHANGE::DOWN ? logging::Priority::kWarning : logging::Priority::kNotice;
  const std::string name = StationName(station);
  const std::string address = StationAddress(station);
  std::vector<logging::Field> fields{
      {"PELLORIN_STATION", name}, {"PELLORIN_LANA", station.lana}, {"PELLORIN_NODE", station.node}};
  if (!address.empty()) fields.push_back({"PELLORIN_ADDRESS", address});
  logging::WriteLine(priority,
                     std::string("station ") + ChangeText(change) + ": LANA " + station.lana +
                         ", " + name + ", node " + station.node +
                         (address.empty() ? "" : ", address " + address),
                     fields);
}
