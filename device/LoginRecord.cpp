#include "device/LoginRecord.h"

namespace korvane::device {

LoginRecord::LoginRecord(const DeviceRecord& settings, const Credentials& login) : m_record(settings) {
    WriteText(m_record.user, login.user);
    WriteText(m_record.password, login.password.View());
}

LoginRecord::~LoginRecord() {
    WipePassword(m_record);
}

const DeviceRecord& LoginRecord::Record() const {
    return m_record;
}

}  // namespace korvane::device
