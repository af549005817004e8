#pragma once

#include "device/Credentials.h"
#include "device/DeviceRecord.h"

namespace korvane::device {

// A change's record with the login written in, for the checks of its length and the one request
// that carries it; the password slot is wiped when it goes. Records kept anywhere else (outcomes,
// plans, the list) hold no password. Not copied.
class LoginRecord {
public:
    LoginRecord(const DeviceRecord& settings, const Credentials& login);
    ~LoginRecord();
    LoginRecord(const LoginRecord&) = delete;
    LoginRecord& operator=(const LoginRecord&) = delete;

    const DeviceRecord& Record() const;

private:
    DeviceRecord m_record;
};

}  // namespace korvane::device
