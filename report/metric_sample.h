// One sample of a metric family as the collectables of the report build them.
#pragma once

#include <prometheus/client_metric.h>

#include <utility>
#include <vector>

inline prometheus::ClientMetric GaugeSample(std::vector<prometheus::ClientMetric::Label> labels,
                                            double value) {
  prometheus::ClientMetric metric;
  metric.label = std::move(labels);
  metric.gauge.value = value;
  return metric;
}

inline prometheus::ClientMetric CounterSample(std::vector<prometheus::ClientMetric::Label> labels,
                                              double value) {
  prometheus::ClientMetric metric;
  metric.label = std::move(labels);
  metric.counter.value = value;
  return metric;
}
