"""What vexahost says when it refuses, word for word, with the status that it ends with."""

from pki import PASSWORD, openssl

PW = ["--password-file", "pw"]
JANE = "CN=Jane,O=Orlind,C=DE"
MORE_HELP = "\nRun with --help for more information."


def make_files(folder):
    secret = f"pass:{PASSWORD}"
    key_and_certificate = ["-inkey", "jane.key", "-in", "jane.pem"]
    for name, options in [
        ("e-good.p12", key_and_certificate),
        ("e-nomac.p12", [*key_and_certificate, "-nomac"]),
        ("e-camellia.p12", [*key_and_certificate, "-keypbe", "CAMELLIA-128-CBC"]),
        ("e-nokey.p12", ["-nokeys", "-in", "jane.pem"]),
        ("e-nocert.p12", ["-nocerts", "-inkey", "jane.key"]),
        ("e-ca.p12", ["-inkey", "ca.key", "-in", "ca.pem"]),
    ]:
        openssl(folder, "pkcs12", "-export", *options, "-out", name, "-passout", secret)
    whole = (folder / "e-good.p12").read_bytes()
    (folder / "e-cut.p12").write_bytes(whole[: len(whole) // 2])
    openssl(folder, "rsa", "-in", "jane.key", "-traditional", "-aes128", "-out", "e-old.key",
            "-passout", "pass:x")
    for name, body in [("e-junk.key", "AAAA"), ("e-letters.key", "!!!!")]:
        (folder / name).write_text(f"-----BEGIN PRIVATE KEY-----\n{body}\n-----END PRIVATE KEY-----\n")
    for name, mark in [("e-little", "utf-16-le"), ("e-big", "utf-16-be")]:
        (folder / name).write_bytes(("\ufeff" + PASSWORD).encode(mark))


def check_files(expect):
    for name, status, words in [
        ("jane.pem", 3, "not a PKCS#12 file"),
        ("e-cut.p12", 3, "the PKCS#12 file is damaged or cut short"),
        ("e-nomac.p12", 3, "the PKCS#12 file has no MAC, so that nothing vouches for it"),
        ("e-camellia.p12", 6, "the PKCS#12 file uses an algorithm that is not known here"),
        ("e-nokey.p12", 3, "the PKCS#12 file holds no key"),
    ]:
        expect(["p12", "open", name, *PW], status, f"{name}: {words}")
    expect(["p12", "open", "e-good.p12", "--password-file", "wrong"], 4,
           "e-good.p12: the password is wrong, or the file is damaged")
    for name in ["e-little", "e-big"]:
        expect(["p12", "open", "e-good.p12", "--password-file", name], 4,
               f"{name}: the password file is UTF-16; save it as UTF-8")
    expect(["p12", "open", "e-good.p12", "--password-stdin"], 4,
           "there is no password on the standard input")
    for key, status, words in [
        ("jane.pem", 3, "holds no private key in PEM"),
        ("e-old.key", 6, "encrypted in OpenSSL's old way; openssl pkcs8 -topk8 writes the key in "
                         "today's"),
        ("ca.key", 3, f"not the key of the first certificate, {JANE}"),
    ]:
        expect(["p12", "create", "--key", key, "--cert", "jane.pem", "--out", "e.p12", *PW], status,
               f"{key}: {words}")
    expect(["p12", "create", "--key", "e-junk.key", "--cert", "jane.pem", "--out", "e.p12", *PW], 3,
           "e-junk.key: this is not the encoding of a private key")
    expect(["p12", "create", "--key", "e-letters.key", "--cert", "jane.pem", "--out", "e.p12", *PW],
           7, "reading e-letters.key failed: kFail (0x80004005)")
    for name in ["jane.key", "pw"]:
        expect(["certs", name], 3, f"{name}: holds something that is not a certificate")
    expect(["serve", "--port", "0", "--log", "no-such-folder/log"], 5,
           "no-such-folder/log: the log cannot be written")


def check_issuing(expect):
    issuer = ["--issuer", "e-ca.p12", "--issuer-password-file", "pw"]
    for options, status, words in [
        ([*issuer], 2, "one of --like and --p12-out says whose key it is"),
        ([*issuer, "--like", "jane.pem", "--p12-out", "e.p12"], 2,
         "one of --like and --p12-out says whose key it is"),
        (["--like", "jane.pem"], 2,
         "either --issuer, or --issuer-key and --issuer-cert say who signs"),
        (["--like", "jane.pem", "--issuer-key", "ca.key"], 2,
         "either --issuer, or --issuer-key and --issuer-cert say who signs"),
        ([*issuer, "--like", "jane.pem", "--ca", "--for", "client"], 2,
         "--ca does not go with this --for"),
        ([*issuer, "--like", "jane.pem", "--for", "server"], 2,
         "--for server needs the names of the server, such as --san DNS:www.example.org"),
        ([*issuer, "--p12-out", "e.p12", "--key-bits", "2052"], 2,
         "--key-bits: a multiple of 8 from 2048 to 16384 (--weak-key allows less)"),
        ([*issuer, "--p12-out", "e.p12", "--key-bits", "1025", "--weak-key"], 2,
         "--key-bits: an even number from 1024 to 16384"),
        ([*issuer, "--like", "jane.pem", "--days", "0"], 2,
         "--days: Value 0 not in range 1 to 36500" + MORE_HELP),
        ([*issuer, "--like", "jane.pem", "--days", "36501"], 2,
         "--days: Value 36501 not in range 1 to 36500" + MORE_HELP),
        ([*issuer, "--like", "jane.pem", "--not-after", "tomorrow"], 2,
         "--not-after: tomorrow is no time such as 2030-01-31 or 2030-01-31T12:00:00Z"),
        ([*issuer, "--like", "jane.pem", "--not-before", "2031-02-29"], 2,
         "--not-before: 2031-02-29 is no time such as 2030-01-31 or 2030-01-31T12:00:00Z"),
        ([*issuer, "--like", "jane.pem", "--not-before", "2031-02-28T24:00:00Z"], 2,
         "--not-before: 2031-02-28T24:00:00Z is no time such as 2030-01-31 or "
         "2030-01-31T12:00:00Z"),
        ([*issuer, "--like", "jane.pem", "--not-before", "9999-12-31", "--days", "36500"], 2,
         "the validity: it ends after the year 9999"),
        ([*issuer, "--like", "jane.pem", "--not-before", "9999-12-31", "--days", "1"], 2,
         "the validity: it ends after the year 9999"),
        ([*issuer, "--like", "jane.pem", "--not-after", "2001-01-01"], 3,
         "signing: the validity ends before it begins"),
        ([*issuer, "--like", "jane.pem", "--eku", "x"], 2,
         "x: a purpose is neither known by name nor an object identifier"),
        ([*issuer, "--like", "jane.pem", "--san", "IP:01.2.3.4"], 2,
         "IP:01.2.3.4: behind IP: stands a number that begins with zero"),
        ([*issuer, "--like", "jane.pem", "--san", "DNS:a..b"], 2,
         "DNS:a..b: behind DNS: stands no host name"),
        (["--issuer", "e-nocert.p12", "--issuer-password-file", "pw", "--like", "jane.pem"], 3,
         "e-nocert.p12: holds no certificate"),
    ]:
        expect(["ca", "issue", "--subject", "CN=x", "--out", "e.pem", *options], status, words)
    for subject, options, words in [
        ("C=D", [], "the subject: C takes a country code of two letters"),
        ("CN=,O=x", [], "the subject: a value is empty"),
        ("CN=" + 65 * "a", [], "the subject: a value is too long: CN, O, OU, title and "
         "serialNumber take 64 characters, L, ST and STREET 128, emailAddress 255, UID 256, others "
         "32768"),
        ("", [], "nobody is named: --subject is empty, and there is no --san"),
        ("", ["--ca", "--san", "DNS:a.example"], "an authority needs a name: --subject is empty"),
        ("", ["--for", "ca"], "an authority needs a name: --subject is empty"),
    ]:
        expect(["ca", "issue", "--subject", subject, "--out", "e.pem", *issuer, "--like",
                "jane.pem", *options], 2, words)


def check_command_lines(expect):
    for arguments, status, words in [
        (["frobnicate"], 2, "no such command: frobnicate; vexahost --help names all"),
        (["help", "frobnicate"], 2,
         "no help on frobnicate; there are the commands, exit-status and pkcs12"),
        ([], 2, "A command is required" + MORE_HELP),
        (["time", "x"], 2, "the value is not a number: x"),
        (["time", "18446744073709551616"], 2, "the value is too large: 18446744073709551616"),
        (["time", "1", "--to", "0x100000000"], 2, "the format is too large: 0x100000000"),
        (["time", "1", "--to", "x"], 2, "no such format: x (known: filetime, unix, unix-ms, "
                                        "unix-us, from-now, from-now-ms)"),
        (["serve", "--port", "0", "--allow-origin", "*"], 2, '--allow-origin "*" can never match: '
         "every page at all may not call; name the origins that may"),
    ]:
        expect(arguments, status, words)
    expect(["json", "-"], 3, "-: not a JSON object that the module reads", text="[1]")


def check_errors(checks, host, folder):
    def expect(arguments, expected, words, text=None):
        status, said = host.run(*arguments, text=text)
        error = host.error.replace("\r\n", "\n")
        checks.expect(f"{' '.join(arguments) or 'nothing'} is refused in these words",
                      (status, said, error) == (expected, "", f"vexahost: {words}\n"),
                      (status, said, error))

    make_files(folder)
    check_files(expect)
    check_issuing(expect)
    check_command_lines(expect)
