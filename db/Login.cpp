#include "db/Login.h"

namespace talviron::db {

void setLogin(Connection& db, const Login& login) {
    // The first call is the one that refuses a live connection.
    db.clearParams();
    db.addParam("user_name=" + login.user);
    db.addParam("password=" + login.password);
    db.addParam("lc_ctype=" + login.charset);
    if (login.connectTimeout)
        db.addParam("connect_timeout=" + std::to_string(*login.connectTimeout));
    db.setDatabaseName(login.host + ":" + login.path);
}

}  // namespace talviron::db
