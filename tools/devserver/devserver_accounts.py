"""The development server's accounts: the canned one of devserver.ini and
those registered through the web API, each with its character rows (at
most MAX_CHARACTERS, the cards of the game's character list).

A registration makes an account whose first character bears the user name
(the game's registration notice calls it the character name and gives its
rules: letters only, 3 to 10 of them, one capital at least); a character
created on the character list joins the account of the row id the game
sends with it. Names and e-mail addresses are unique whatever their case;
a user name and a character name may not take each other's.

Everything made here is kept for as long as the server runs and, with a
data folder, in its ACCOUNTS_FILE, written whole to a new file that then
replaces the old one after every change, so that a stop at any moment
leaves one or the other. The canned account's own record stays the ini
file's, which is never written: only the characters created on it go into
the data folder. Passwords are kept as salted scrypt hashes, in memory and
on disk, never as their text.
"""
import hashlib
import hmac
import json
import os
import re
import secrets
import time

ACCOUNTS_FILE = "accounts.json"
MAX_CHARACTERS = 3
MAX_TEXT_CHARS = 256
# A character name: letters only, 3 to 10 of them, a capital among them.
NAME_RULE = re.compile(r"[A-Za-z]{3,10}")
# An e-mail address: no spaces and no symbols but its "@", dots, hyphens
# and underscores.
EMAIL_RULE = re.compile(r"[A-Za-z0-9._-]+@[A-Za-z0-9._-]+")
# The look of a new character on the character list, as the canned rows
# give theirs.
NEW_ROW = {"level": 1, "outfit": "Citizen", "feet": 0x203040, "legs": 0x804020, "body": 0x2020C0, "head": 0x80B0E0}
# scrypt's cost: 16 MB and some 50 ms a hash.
SCRYPT = {"n": 2 ** 14, "r": 8, "p": 1}
# The cost tests run the server with (--test-hash-cost): the same stored
# form at a few microseconds a hash. A data folder written at one cost is
# read at the same.
TEST_SCRYPT = {"n": 2 ** 4, "r": 8, "p": 1}


def use_test_hash_cost():
    SCRYPT.update(TEST_SCRYPT)


class StoreError(Exception):
    """A data folder whose file cannot be read or written."""


def hash_password(password):
    salt = secrets.token_bytes(16)
    digest = hashlib.scrypt(password.encode(), salt=salt, dklen=32, **SCRYPT)
    return {"salt": salt.hex(), "hash": digest.hex()}


def password_matches(record, password):
    digest = hashlib.scrypt(password.encode(), salt=bytes.fromhex(record["salt"]), dklen=32, **SCRYPT)
    return hmac.compare_digest(digest.hex(), record["hash"])


def is_text(value, limit=MAX_TEXT_CHARS):
    return isinstance(value, str) and 0 < len(value) <= limit


def is_row_id(value):
    return isinstance(value, int) and not isinstance(value, bool) and 0 < value < 2 ** 31


def valid_name(name):
    return NAME_RULE.fullmatch(name) is not None and any(c.isupper() for c in name)


def valid_hash(record):
    try:
        return (isinstance(record, dict) and len(bytes.fromhex(record["salt"])) == 16
                and len(bytes.fromhex(record["hash"])) == 32)
    except (KeyError, TypeError, ValueError):
        return False


def valid_row(row):
    return (isinstance(row, dict) and is_row_id(row.get("id")) and isinstance(row.get("name"), str)
            and valid_name(row["name"]) and is_row_id(row.get("level")) and isinstance(row.get("lastLogin"), str)
            and is_text(row.get("outfit"), 64)
            and all(is_row_id(row.get(k)) or row.get(k) == 0 for k in ("feet", "legs", "body", "head")))


def row_record(row):
    return {k: row[k] for k in ("id", "name", "level", "lastLogin", "outfit", "feet", "legs", "body", "head")}


class Accounts:
    """The accounts the server knows. An account is a dict: email, user,
    password (a hash record), characters (rows as the web API sends
    them), hotkeys (the bar the game last sent for it, or None for a new
    account's) and canned (true for the ini file's)."""

    def __init__(self, canned, canned_rows, folder=None, report=print, check_hotkeys=lambda bar: bar):
        # report prints a line for whoever started the server;
        # check_hotkeys gives a bar as the game server keeps it, or None
        # for one it would not take.
        self.report = report
        self.check_hotkeys = check_hotkeys
        self.folder = folder
        self.canned = {"email": canned["email"], "user": canned["user"], "password": hash_password(canned["password"]),
                       "characters": [dict(r) for r in canned_rows], "hotkeys": None, "canned": True}
        self.canned_count = len(canned_rows)
        self.accounts = [self.canned]
        if folder:
            self.load()

    # --- Finding.

    def by_login(self, email=None, user=None):
        """The account of that e-mail address (or user name), or None."""
        key, wanted = ("email", email) if email is not None else ("user", user)
        return next((a for a in self.accounts if a[key].casefold() == wanted.casefold()), None)

    def character(self, chosen):
        """The row whose id or name the game chose, and its account."""
        for account in self.accounts:
            for row in account["characters"]:
                if (row["id"] == chosen and is_row_id(chosen)) or (isinstance(chosen, str) and row["name"] == chosen):
                    return row, account
        return None, None

    def name_taken(self, name, owner=None):
        """Whether a user name or a character bears the name (the owner's
        own user name apart: its first character bears it)."""
        folded = name.casefold()
        return any((a is not owner and a["user"].casefold() == folded)
                   or any(r["name"].casefold() == folded for r in a["characters"]) for a in self.accounts)

    # --- The web API's requests: (HTTP status, reply Type).

    def register(self, email, user, password):
        if not EMAIL_RULE.fullmatch(email):
            return 403, "WrongRegUsrEmail"
        if not valid_name(user):
            return 402, "WrongRegUsrName"
        if self.by_login(email=email):
            return 409, "EmailExists"
        if self.name_taken(user):
            return 409, "UsernameExists"
        account = {"email": email, "user": user, "password": hash_password(password), "characters": [],
                   "hotkeys": None, "canned": False}
        account["characters"].append(self.new_row(user))
        self.accounts.append(account)
        if not self.saved():
            self.accounts.pop()
            return 500, "StoreFailed"
        return 200, "CreationSuccess"

    def create_character(self, name, row_id):
        """A character named so on the account that holds the row of that
        id (the row the game's character list sends). An account with
        MAX_CHARACTERS already gets a refusal the game shows nothing for:
        its list offers no free slot then."""
        _, account = self.character(row_id) if is_row_id(row_id) else (None, None)
        if account is None:
            return 400, "MissingBody"
        if not valid_name(name):
            return 402, "WrongRegUsrName"
        if self.name_taken(name):
            return 409, "UsernameExists"
        if len(account["characters"]) >= MAX_CHARACTERS:
            return 409, "CharacterLimit"
        account["characters"].append(self.new_row(name))
        if not self.saved():
            account["characters"].pop()
            return 500, "StoreFailed"
        return 200, "CreationCharacterSuccess"

    def new_row(self, name):
        next_id = 1 + max((r["id"] for a in self.accounts for r in a["characters"]), default=0)
        return dict(NEW_ROW, id=next_id, name=name, lastLogin=time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()))

    # --- Changes from the game server.

    def set_password(self, account, password):
        """The account's new password (the canned account's in memory only);
        False, the old one kept, when it cannot be saved."""
        return self.change(account, "password", hash_password(password))

    def set_hotkeys(self, account, hotkeys):
        """The account's hotkey bar; False, the old one kept, when it cannot
        be saved."""
        return self.change(account, "hotkeys", hotkeys)

    def change(self, account, key, value):
        old, account[key] = account[key], value
        if account["canned"] or self.saved():
            return True
        account[key] = old
        return False

    # --- The data folder.

    def path(self):
        return os.path.join(self.folder, ACCOUNTS_FILE)

    def load(self):
        """Reads the data folder's file, when there is one. A file that is
        not what save writes stops the server rather than be overwritten."""
        try:
            with open(self.path(), encoding="utf-8") as f:
                data = json.load(f)
        except FileNotFoundError:
            return
        except (OSError, UnicodeDecodeError, ValueError) as error:
            raise StoreError("cannot read %s: %s" % (self.path(), error)) from error
        if not isinstance(data, dict) or not isinstance(data.get("accounts"), list) \
                or not isinstance(data.get("cannedCharacters"), list):
            raise StoreError("cannot read %s: not an accounts file" % self.path())
        for record in data["accounts"]:
            if not (isinstance(record, dict) and is_text(record.get("email")) and is_text(record.get("user"))
                    and valid_hash(record.get("password")) and isinstance(record.get("characters"), list)
                    and (record.get("hotkeys") is None or self.check_hotkeys(record["hotkeys"]) is not None)):
                raise StoreError("cannot read %s: an account is incomplete" % self.path())
            if self.by_login(email=record["email"]) or self.name_taken(record["user"]):
                raise StoreError("cannot read %s: the account %s is there twice" % (self.path(), record["email"]))
            self.accounts.append({"email": record["email"], "user": record["user"], "password": record["password"],
                                  "characters": [], "hotkeys": record.get("hotkeys"), "canned": False})
            self.add_rows(self.accounts[-1], record["characters"])
        self.add_rows(self.canned, data["cannedCharacters"])

    def add_rows(self, account, rows):
        for row in rows:
            if not valid_row(row):
                raise StoreError("cannot read %s: a character row is incomplete" % self.path())
            if self.character(row["id"])[0] or self.name_taken(row["name"], account) \
                    or len(account["characters"]) >= MAX_CHARACTERS:
                raise StoreError("cannot read %s: the character %s is there twice" % (self.path(), row["name"]))
            account["characters"].append(row_record(row))

    def saved(self):
        """Writes the data folder's file (with none, there is nothing to
        write); False, with a line for whoever started the server, when it
        cannot be written."""
        if not self.folder:
            return True
        try:
            self.save()
            return True
        except OSError as error:
            self.report("devserver: cannot write %s: %s" % (self.path(), error))
            return False

    def save(self):
        data = {"accounts": [{"email": a["email"], "user": a["user"], "password": a["password"],
                              "characters": [row_record(r) for r in a["characters"]], "hotkeys": a["hotkeys"]}
                             for a in self.accounts if not a["canned"]],
                "cannedCharacters": [row_record(r) for r in self.canned["characters"][self.canned_count:]]}
        os.makedirs(self.folder, mode=0o700, exist_ok=True)
        temporary = self.path() + ".new"
        descriptor = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(descriptor, "w", encoding="utf-8") as f:
            json.dump(data, f, indent=1)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, self.path())
