// The claim that makes a copy of a program the one that runs in its user's session. The title
// walk finds a running copy only once its window exists; copies started in the same instant
// would all pass it. The claim is taken before any window: an abstract Unix socket
// "uiclaim.<uid>.<program>.<desktop|headless>.<session>" bound for the life of the process.
// The display variables are not part of it: a copy on XWayland and one on native Wayland of the
// same session are one. Binding is atomic and the kernel lets the name go when the process
// ends, so nothing stale is left behind. Abstract names belong to a network namespace: without
// a display each namespace has its own claim.
#pragma once

#include <string>

namespace ui {

// Whether the layer runs on a desktop display or headless; set by start-up before the
// application claims anything. Main thread only.
void SetClaimOnDesktop(bool desktop);

// True when this process now holds the claim for `program`; false when another process of this
// user holds it. A name held by a process of another user cannot keep a copy out: the copy
// runs without the claim and says so in one line on standard error.
bool ClaimInstance(const std::string& program);

}  // namespace ui
