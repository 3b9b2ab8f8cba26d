// Two silent handlers and one entry in scripts/check-catches.allow: both are named.
inline bool first() {
    try {
        return work();
    } catch (...) {
        return false;
    }
}

inline bool second() {
    try {
        return work();
    } catch (...) {
        return false;
    }
}
