// What qrxreport shows of a PostgreSQL connection: never its password, whatever part holds it.
#include "tools/qrxreport/archive/connection_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qrxreport::is_postgres_uri;
using qrxreport::shown_connection;
using qrxreport::without_password;

TEST(QrxreportConnectionName, PasswordsNeverShown) {
  struct Case {
    std::string where, shown;
  };
  const Case cases[] = {
      {"postgresql://shop:s3cret@db.example/archive", "postgresql://shop@db.example/archive"},
      {"postgres://shop:s3cret@db.example:5433/archive?sslmode=require",
       "postgres://shop@db.example:5433/archive?sslmode=require"},
      // An '@' in the password (percent-encoded or not): the user information ends at the last.
      {"postgresql://shop:pa%40ss@db/archive", "postgresql://shop@db/archive"},
      {"postgresql://shop:pa@ss@db/archive", "postgresql://shop@db/archive"},
      {"postgresql://:s3cret@db/archive", "postgresql://db/archive"},
      {"postgresql:///archive?host=/run/pg&password=s3cret&user=shop",
       "postgresql:///archive?host=/run/pg&user=shop"},
      {"postgresql://shop@/archive?password=s3cret", "postgresql://shop@/archive"},
      {"postgresql://", "postgresql://"},
      {"postgresql://shop@db/archive", "postgresql://shop@db/archive"},
      // A file path is shown as it is, even one that looks like a user and a host.
      {"stick/user:word@host.db", "stick/user:word@host.db"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown_connection(c.where), c.shown) << c.where;
  }
}

TEST(QrxreportConnectionName, MessagesLoseThePasswordRawOrDecoded) {
  const std::string uri = "postgresql://shop:p%40ss%zz@db/archive?password=other";
  EXPECT_EQ(without_password("invalid percent-encoded token: \"p%40ss%zz\"", uri),
            "invalid percent-encoded token: \"***\"");
  EXPECT_EQ(without_password("login p@ss%zz failed, other too", uri), "login *** failed, *** too");
  EXPECT_EQ(without_password("a file p%40ss", "stick.db"), "a file p%40ss");
}

TEST(QrxreportConnectionName, OnlyPostgresUrisGoToTheServer) {
  EXPECT_TRUE(is_postgres_uri("postgresql://"));
  EXPECT_TRUE(is_postgres_uri("postgres://host/db"));
  EXPECT_FALSE(is_postgres_uri("postgresql:"));
  EXPECT_FALSE(is_postgres_uri("./postgresql://x"));
  EXPECT_FALSE(is_postgres_uri("drives.db"));
}

}  // namespace
