-- Noctavel game database. Loaded into an empty database by scripts/ and the tests.
SET NAMES utf8mb4;

CREATE TABLE users (
    ID         INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    loginEmail VARCHAR(254) NOT NULL,
    password   CHAR(32) NOT NULL,
    name       VARCHAR(100) NOT NULL DEFAULT '',
    surname    VARCHAR(100) NOT NULL DEFAULT '',
    -- NULL until the first sign-in, so a fresh account is not held back by the 15-second rule.
    dt         DATETIME NULL DEFAULT NULL,
    CodeRest   VARCHAR(16) NULL DEFAULT NULL,
    UNIQUE KEY uq_users_login (loginEmail)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One game-state row per player; the zero date-time means "not set".
CREATE TABLE Nvx_users (
    UserID        BIGINT NOT NULL PRIMARY KEY,
    dt            DATETIME NULL DEFAULT NULL,
    Session       CHAR(38) NOT NULL DEFAULT '',
    Time_lvl1     DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00',
    Time_lvl2     DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00',
    Time_lvl3     DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00',
    Time_lvl1_end DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00',
    Time_lvl2_end DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00',
    Time_lvl3_end DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00',
    GameStatus    INT NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE Nvx_questions (
    Id       INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    Question TEXT NOT NULL,
    var1     TEXT NOT NULL,
    var2     TEXT NOT NULL,
    var3     TEXT NOT NULL,
    var4     TEXT NOT NULL,
    qlevel   INT NOT NULL,
    KEY ix_questions_level (qlevel)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One row per answer given.
CREATE TABLE Nvx_Games (
    QuestID    INT NOT NULL,
    QVar       INT NOT NULL,
    QTur       INT NOT NULL,
    NvxUserID  BIGINT NOT NULL,
    KEY ix_games_user_tur (NvxUserID, QTur),
    KEY ix_games_quest (QuestID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Round time limits in seconds; the client reads the first row.
CREATE TABLE Nvx_setttings (
    level1 INT NOT NULL,
    level2 INT NOT NULL,
    level3 INT NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The newest client version; the client reads the first row.
CREATE TABLE Version (
    VerNoctavel VARCHAR(32) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
