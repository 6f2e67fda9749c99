#include "station/store_location.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

// A record's location as messages show it: no password in any of its spellings.

namespace vextan::station {
namespace {

struct Shown {
    std::string location;
    std::string shown;
};

TEST(ShownLocation, MasksEveryPasswordAndKeepsTheRest) {
    const Shown cases[] = {
        {"postgresql://u:S3cret@db.example/records", "postgresql://u:***@db.example/records"},
        {"postgres://u:S3cret@db/r?sslmode=require", "postgres://u:***@db/r?sslmode=require"},
        {"postgresql:///db?host=/run/pg&user=u&password=S3cret",
         "postgresql:///db?host=/run/pg&user=u&password=***"},
        {"postgresql:///db?password=S3cret&host=/run/pg",
         "postgresql:///db?password=***&host=/run/pg"},
        {"postgresql:///db?PassWord=S3cret", "postgresql:///db?PassWord=***"},
        {"postgresql:///db?pass%77ord=S3cret", "postgresql:///db?pass%77ord=***"},
        {"postgresql:///db?password=S3%63ret#frag", "postgresql:///db?password=***#frag"},
        {"postgresql://u:a@b@db/r?password=c&password=d",
         "postgresql://u:***@db/r?password=***&password=***"},
        {"postgresql://u:@db/r", "postgresql://u:***@db/r"},
        {"postgresql://u@db/r?passwordx=1", "postgresql://u@db/r?passwordx=1"},
        {"postgresql://db:5432/r", "postgresql://db:5432/r"},
        {"host=/run/pg user=u password=S3cret dbname=r",
         "host=/run/pg user=u password=*** dbname=r"},
        {"host=db password = 'S3 cr\\'et' dbname=r", "host=db password = *** dbname=r"},
        {"/home/op/.local/share/vextan/records.sqlite",
         "/home/op/.local/share/vextan/records.sqlite"},
        {"records.sqlite", "records.sqlite"},
        {"/tmp/x host=db password=S3cret", "/tmp/x host=db password=***"},
        {"/tmp/password=x/records.sqlite", "/tmp/password=x/records.sqlite"},
        {"", ""},
    };
    for (const Shown& c : cases) EXPECT_EQ(shownLocation(c.location), c.shown) << c.location;
}

TEST(WithoutPasswords, MasksThePasswordAsWrittenAndAsDecodedAndThatOfTheEnvironment) {
    ::unsetenv("PGPASSWORD");
    const std::string url = "postgresql:///db?host=/run/pg&password=S3%25cret";
    // The library quotes a token it cannot decode, and may name the password decoded.
    EXPECT_EQ(
        withoutPasswords(url + ": invalid percent-encoded token: \"S3%25cret\", S3%cret", url),
        "postgresql:///db?host=/run/pg&password=***: invalid percent-encoded token: "
        "\"***\", ***");
    EXPECT_EQ(withoutPasswords("authentication failed for Hunter2", "records.sqlite", "Hunter2"),
              "authentication failed for ***");

    ::setenv("PGPASSWORD", "Env-Pw-9", 1);
    EXPECT_EQ(withoutPasswords("the server said: Env-Pw-9 is wrong", "postgresql:///db"),
              "the server said: *** is wrong");
    ::unsetenv("PGPASSWORD");
    EXPECT_EQ(withoutPasswords("the server said: Env-Pw-9 is wrong", "postgresql:///db"),
              "the server said: Env-Pw-9 is wrong");
}

}  // namespace
}  // namespace vextan::station
