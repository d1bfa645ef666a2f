#pragma once
// What the tests of the project and device files share: a fresh folder per test that also
// stands for the editor's own folder (so the recent-projects file lands there), the model at
// its defaults, recorded message boxes, and helpers for bytes on disk.

#include "editor/model/ProjectModel.h"
#include "platform/Dialogs.h"
#include "platform/TextFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace files_test {

// Joins lines, each ended by CR LF.
inline std::string Lines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    return bytes;
}

inline std::size_t CountLineEnds(const std::string& bytes) {
    std::size_t count = 0;
    for (std::size_t pos = bytes.find("\r\n"); pos != std::string::npos; pos = bytes.find("\r\n", pos + 2)) ++count;
    return count;
}

// A line source that yields some lines and then fails, as a failing disk would.
class FailingLineSource : public platform::LineSource {
public:
    explicit FailingLineSource(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    std::optional<std::string> ReadLine() override {
        if (next_ < lines_.size()) return lines_[next_++];
        throw std::runtime_error("Input/output error");
    }
    bool AtEnd() override { return false; }

private:
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string base = "/tmp";
        if (const char* tmp = std::getenv("TARVO_TEST_TMP")) {
            std::filesystem::create_directories(tmp);
            base = tmp;
        }
        folder_ = MakeTempFolder(base + "/tarvo-files-XXXXXX");
        programFolder_ = MakeTempFolder(base + "/tarvo-program-XXXXXX");
        ASSERT_FALSE(folder_.empty());
        ASSERT_FALSE(programFolder_.empty());
        platform::SetProgramFolderForTesting(programFolder_);
        SetMainView(nullptr);
        Model::History = {};
        ResetProject();
        dialogs_ = std::make_unique<platform::ScriptedDialogs>();
    }

    void TearDown() override {
        platform::SetWriteFailureAfterBytesForTesting(std::nullopt);
        dialogs_.reset();
        platform::SetProgramFolderForTesting("");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        std::filesystem::remove_all(programFolder_, ignored);
    }

    static std::string MakeTempFolder(const std::string& pattern) {
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        return ::mkdtemp(name.data()) ? std::string(name.data()) : std::string();
    }

    std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }

    void WriteFile(const std::string& name, const std::string& bytes) {
        std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.good());
    }

    std::string FileBytes(const std::string& name) const {
        return platform::ReadWholeFile(PathOf(name)).value_or("<missing>");
    }

    // The names in the folder, sorted.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    const std::vector<platform::MessageBoxRequest>& Boxes() const { return dialogs_->messageBoxes; }

    // The texts of the message boxes shown so far.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : dialogs_->messageBoxes) texts.push_back(box.text);
        return texts;
    }

    void ExpectOneBox(const std::string& text, platform::MsgIcon icon) const {
        ASSERT_EQ(Boxes().size(), 1u) << ::testing::PrintToString(BoxTexts());
        EXPECT_EQ(Boxes()[0].text, text);
        EXPECT_EQ(Boxes()[0].buttons, platform::MsgButtons::OK);
        EXPECT_EQ(Boxes()[0].icon, icon);
        EXPECT_EQ(Boxes()[0].title, platform::kApplicationTitle);
    }

    std::string folder_;         // the project folder
    std::string programFolder_;  // stands for the editor's own folder (recent-projects file)
    std::unique_ptr<platform::ScriptedDialogs> dialogs_;
};

}  // namespace files_test
