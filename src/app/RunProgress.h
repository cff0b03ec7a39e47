#pragma once

#include <QString>
#include <functional>

namespace kd {

// Told once for every document a run passes, checked or not, before the run looks at it: the
// document's number, how many documents the run has passed with this one, and how many there are.
// The window shows it and lets pending messages through.
using RunProgress = std::function<void(const QString& docNo, int position, int count)>;

} // namespace kd
