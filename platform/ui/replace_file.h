// Replacing a file's content so that a reader sees the old text or the new, never a part, and
// so that nothing planted beside it is written through. The new text goes to a file created
// exclusively under a random name in the target's directory (O_EXCL: whatever is at that name
// already, a symbolic link above all, is neither followed nor opened), with the mode given (0644
// unless told) less the umask, and is then renamed over the target.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ui {

constexpr unsigned kSharedFileMode = 0644;
constexpr unsigned kPrivateFileMode = 0600;  // readable by its owner only

// Whether the new text must survive a power cut once the call returns: kDurable writes it to
// the disk before the rename, and the rename after it, at the cost of two waits for the disk.
enum class FileSync { kNone, kDurable };

// 0 when done, else the errno of the step that failed; no temporary file is left behind.
int ReplaceFile(const std::string& path, std::string_view text, unsigned mode = kSharedFileMode,
                FileSync sync = FileSync::kNone);

// The same with the temporary names drawn from `temporary_name` (given the target's path),
// so that a test can plant something where the file goes.
int ReplaceFile(const std::string& path, std::string_view text,
                const std::function<std::string(const std::string&)>& temporary_name,
                unsigned mode = kSharedFileMode, FileSync sync = FileSync::kNone);

}  // namespace ui
