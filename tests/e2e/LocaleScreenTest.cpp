// Under a locale whose character set is KOI8-R the screen reaches the
// terminal in KOI8-R: its bytes, decoded as KOI8-R, show the title box,
// and no UTF-8 is among them. The locale is made for the test.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "e2e/ChildProcess.h"
#include "e2e/Koi8rLocale.h"
#include "e2e/ScreenTexts.h"
#include "e2e/TestDirectory.h"

namespace {

std::string fromKoi8r(std::string bytes) {
    const iconv_t conversion = ::iconv_open("UTF-8", "KOI8-R");
    if (conversion == reinterpret_cast<iconv_t>(-1)) return {};  // NOLINT(performance-no-int-to-ptr)
    std::string decoded(bytes.size() * 3, '\0');
    char* from = bytes.data();
    std::size_t fromLeft = bytes.size();
    char* to = decoded.data();
    std::size_t toLeft = decoded.size();
    ::iconv(conversion, &from, &fromLeft, &to, &toLeft);
    ::iconv_close(conversion);
    decoded.resize(decoded.size() - toLeft);
    return decoded;
}

}  // namespace

TEST(AKoi8rLocale, GetsTheScreenInKoi8r) {
    const Koi8rLocale koi8r;
    ASSERT_TRUE(koi8r.made()) << "localedef: " << koi8r.errors();

    TestDirectory work;
    ChildRequest run;
    run.arguments = {"env", "LOCPATH=" + koi8r.folder(), "LC_ALL=ru_RU.KOI8-R", CC300_PROGRAM};
    run.directory = work.path();
    run.limit = std::chrono::milliseconds(30000);
    const ChildOutcome outcome = ChildProcess::run(run);  // no keys: it ends at the first prompt
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.status, 1);

    EXPECT_EQ(outcome.output.find("Конвертер"), std::string::npos) << "sent as UTF-8";
    // The frames send only the cells that changed, so that the texts come
    // in the pieces between their longer runs of blanks.
    const std::string shown = fromKoi8r(outcome.output);
    for (const std::string& piece :
         {ScreenTexts::titleFrame, std::string("Конвертер ISO-файла из Bosh CC-300 в Siemens-850"),
          std::string("Введи Имя ввод-файла (*.*) >")}) {
        EXPECT_NE(shown.find(piece), std::string::npos) << piece << " is not among:\n" << shown;
    }
}

// Batch mode's report lines and warnings under the same locale show a
// KOI8-R name as ls shows it there, in its own bytes; a control byte in it
// is still escaped.
TEST(AKoi8rLocale, ShowsTheNamesOfBatchModeInKoi8r) {
    const Koi8rLocale koi8r;
    ASSERT_TRUE(koi8r.made()) << "localedef: " << koi8r.errors();

    TestDirectory work;
    const std::string name = "\xc4\xc5\xd4\xc1\xcc\xd8\x01";  // "деталь" in KOI8-R, and a control byte
    work.write(name + ".iso", "N1 G0\r\n");
    ChildRequest run;
    run.arguments = {"env", "LOCPATH=" + koi8r.folder(), "LC_ALL=ru_RU.KOI8-R", CC300_PROGRAM, "-m", name + ".iso"};
    run.directory = work.path();
    const ChildOutcome outcome = ChildProcess::run(run);
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    const std::string shown = "\xc4\xc5\xd4\xc1\xcc\xd8\\001";
    EXPECT_EQ(outcome.output, shown + ".iso -> " + shown + ".sim\n");
    EXPECT_EQ(outcome.errors.rfind(shown + ".iso:1:1: warning:", 0), 0U) << outcome.errors;
}
