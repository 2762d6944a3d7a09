#pragma once
// Kinds of message pop-up and of cloud pop-up the pop-up stack opens.

enum class PopUpActionType : int { none = 0, Btn1 = 1, Btn2 = 2, Btn3 = 3, sellItem = 4, alram = 10 };

enum class CloudPopType : int { none = 0, menu = 1, login = 2, createUser = 3 };
