// Reading a whole file of bounded size, as the report reads its settings and state.
#pragma once

#include <cstddef>
#include <string>

enum class FOLLOW_LINKS { YES, NO };

// Reads the file at `path` into *text, at most max_bytes + 1 bytes (more than max_bytes tells
// the caller it is too large); with FOLLOW_LINKS::NO a symbolic link at the path is refused
// (ELOOP). 0, or the errno of the step that failed.
int ReadFileText(const std::string& path, std::size_t max_bytes, FOLLOW_LINKS follow,
                 std::string* text);
