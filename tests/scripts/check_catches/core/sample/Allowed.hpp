// One silent handler, listed in scripts/check-catches.allow: let through.
inline bool probe() {
    try {
        return work();
    } catch (...) {
        return false;
    }
}
