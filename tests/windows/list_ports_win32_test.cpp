// korvane-cli --list-ports on Windows: the ports the system lists under
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, each with its device name and whether a
// run could open it now. A COM name is the system's own port there, so no
// map of COM names to devices is shown. The test enters a port of its own
// into the system's list and removes it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "cli/list_ports.h"
#include "serial/port_access.h"
#include "tests/support/file_bytes.h"
#include "tests/windows/listed_port.h"

using namespace korvane;

namespace {

constexpr const char* TestDevice = "\\Device\\KorvaneListedPort";
constexpr const char* TestPort = "COM57";

std::string ListedText() {
    std::FILE* out = std::tmpfile();
    if (out == nullptr) return {};
    cli::ListPorts(PortLookup{}, out);
    const std::string text = test::StreamBytes(out);
    std::fclose(out);
    return text;
}

TEST(ListPortsOnWindows, ShowsTheSystemsPortsWithTheirDevices) {
    const test::ListedPort listed(TestDevice, TestPort);
    ASSERT_TRUE(listed.Ok());
    const std::string text = ListedText();
    EXPECT_EQ(text.rfind("Serial ports Windows lists as present:\n", 0), 0u) << text;
    // The port, its device and the verdict a run's open would give.
    const std::string note = AccessNote(TestPort);
    EXPECT_NE(note, "ok");  // nothing answers for the device the test made up
    EXPECT_NE(text.find("  COM57  \\Device\\KorvaneListedPort  " + note + "\n"), std::string::npos) << text;
    // Nothing of the Linux map.
    for (const char* linuxText : {"->", "[Ports]", "in the order COM names take them", "(missing)"})
        EXPECT_EQ(text.find(linuxText), std::string::npos) << linuxText << "\n" << text;
}

}  // namespace
