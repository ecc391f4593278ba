// A scratch program folder and save folder for one test, pointed at by the file layer.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/files.h"

class TempFolders {
public:
    // The old folders are copied before the new ones are set, so the destructor can put them back.
    TempFolders() : m_oldProgram(Files_ProgramFolder()), m_oldSave(Files_SaveFolder()) {
        std::random_device rd;
        // Two random numbers keep tests that run at the same time out of each other's folders.
        m_root = std::filesystem::temp_directory_path() /
                 ("zanther_data_test_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_root / "program");
        std::filesystem::create_directories(m_root / "save");
        // Program(), Save() and Root() all end in a slash, so callers append a name directly.
        m_program = (m_root / "program").string() + "/";
        m_save = (m_root / "save").string() + "/";
        Files_SetProgramFolder(m_program.c_str());
        Files_SetSaveFolder(m_save.c_str());
    }
    ~TempFolders() {
        Files_SetProgramFolder(m_oldProgram.c_str());
        Files_SetSaveFolder(m_oldSave.c_str());
        // With an error code remove_all reports failure instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    // A copy would delete the same folder and restore the old paths a second time.
    TempFolders(const TempFolders&) = delete;
    TempFolders& operator=(const TempFolders&) = delete;

    const std::string& Program() const { return m_program; }
    const std::string& Save() const { return m_save; }
    std::string Root() const { return m_root.string() + "/"; }

    // Creates missing parent folders and writes in binary, so CRLF bytes stay as given. It returns
    // void because ASSERT needs that.
    static void Write(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << path;
    }
    void WriteProgram(const std::string& name, const std::string& bytes) const { Write(m_program + name, bytes); }
    void WriteSave(const std::string& name, const std::string& bytes) const { Write(m_save + name, bytes); }

private:
    std::string m_oldProgram;
    std::string m_oldSave;
    std::filesystem::path m_root;
    std::string m_program;
    std::string m_save;
};
